// A for/when generator over 200,000 integers.
{ values: [i * 2 for i in std.range(1, 200000) if i % 3 == 0] }
