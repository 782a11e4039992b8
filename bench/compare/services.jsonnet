// A realistic configuration: 2,000 services, each a deployment, a service and a config map
// generated from a few templates with labels, ports and environment lists.
local teams = ["payments", "search", "identity", "storage"];

local port(name, containerPort) = { name: name, containerPort: containerPort, protocol: "TCP" };

local labels(name, team) = {
  app: name,
  team: team,
  tier: if std.length(name) % 2 == 0 then "backend" else "frontend",
};

local deployment(i, name, team) = {
  apiVersion: "apps/v1",
  kind: "Deployment",
  metadata: { name: name, labels: labels(name, team) },
  spec: {
    replicas: i % 3 + 1,
    template: {
      containers: [{
        name: name,
        image: "registry.example.com/" + team + "/" + name + ":1." + (i % 10),
        ports: [port("http", 8080), port("metrics", 9090)],
        env: [
          { name: "SERVICE_NAME", value: name },
          { name: "TEAM", value: team },
          { name: "INDEX", value: std.toString(i) },
        ],
      }],
    },
  },
};

local service(name, team) = {
  apiVersion: "v1",
  kind: "Service",
  metadata: { name: name, labels: labels(name, team) },
  spec: {
    selector: labels(name, team),
    ports: [{ port: 80, targetPort: 8080 }],
  },
};

local configMap(i, name) = {
  apiVersion: "v1",
  kind: "ConfigMap",
  metadata: { name: name + "-config" },
  data: {
    LOG_LEVEL: if i % 10 == 0 then "debug" else "info",
    TIMEOUT: (i % 30 + 5) + "s",
  },
};

{
  resources: std.flattenArrays([
    local team = teams[i % 4];
    local name = "svc-" + i;
    [deployment(i, name, team), service(name, team), configMap(i, name)]
    for i in std.range(0, 1999)
  ]),
}
