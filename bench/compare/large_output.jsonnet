// A large output: about 10 MB of JSON.
local loremText = "lorem ipsum dolor sit amet consectetur lorem ipsum dolor sit amet consectetur lorem ipsum dolor sit amet consectetur lorem ipsum dolor sit amet consectetur lorem ipsum dolor sit amet consectetur lorem ipsum dolor sit amet consectetur lorem ipsum dolor sit amet consectetur lorem ipsum dolor sit amet consectetur lorem ipsum dolor sit amet consectetur";
{
  rows: [
    {
      id: i,
      name: "row-" + i,
      score: i * 1.5,
      active: i % 2 == 0,
      description: i + ": " + loremText,
      tags: ["t" + (i % 7), "g" + (i % 13)],
    }
    for i in std.range(1, 20000)
  ],
}
