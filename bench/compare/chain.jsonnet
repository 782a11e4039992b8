// A 50-level chain of amended objects whose members read each other; every level is rendered.
local base = {
  a: 1,
  b: self.a * 2,
  c: self.a + self.b,
  label: "level-" + self.a,
};
local chain(n) = if n == 0 then base else chain(n - 1) {
  a: super.a + 1,
  b: super.b + self.a,
  c: super.c + self.b - self.a,
};
{ levels: [chain(i) for i in std.range(0, 50)] }
