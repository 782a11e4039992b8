// String interpolation building 20,000 strings.
{
  strings: [
    "item-" + i + "-" + (i * 2) + "-" + (if i % 2 == 0 then "even" else "odd")
    for i in std.range(1, 20000)
  ],
}
