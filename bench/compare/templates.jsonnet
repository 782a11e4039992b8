// 20,000 objects amended from one template.
local template = {
  name: "default",
  port: 80,
  enabled: true,
  replicas: 1,
  tags: ["web", "prod"],
};
{
  items: [
    template { name: "svc-" + i, port: 8000 + i, replicas: i % 5 + 1 }
    for i in std.range(1, 20000)
  ],
}
