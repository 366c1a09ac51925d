-- wrk: pulses from every registered server in turn.
--   wrk -s pulse.lua URL -- SERVERS_FILE
package.path = debug.getinfo(1, "S").source:match("^@(.*/)") .. "?.lua;" .. package.path
require "servers"

local requests = {}
local next_request = 0

function init(args)
  for _, s in ipairs(read_servers(args[1])) do
    requests[#requests + 1] = wrk.format("GET", "/masterserver.php?action=pulse&serverid=" .. s.id ..
                                         "&status=1&players=3", credentials(s))
  end
end

function request()
  next_request = next_request % #requests + 1
  return requests[next_request]
end
