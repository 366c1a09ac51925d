-- Shared by the wrk scripts: the registered servers' ids and secrets, one "ID SECRET" a line
-- in the file named by the first script argument.
local servers = {}

function read_servers(path)
  for line in io.lines(path) do
    local id, secret = line:match("^(%d+) (%x+)$")
    if id then servers[#servers + 1] = { id = id, secret = secret } end
  end
  assert(#servers > 0, "no servers in " .. path)
  return servers
end

function credentials(s)
  return { ["X-Korvane-Server-Id"] = s.id, ["X-Korvane-Server-Secret"] = s.secret }
end
