{ name: "hello", version: 1 }
