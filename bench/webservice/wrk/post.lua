-- wrk: kill posts for ever new player ids, from every registered server in turn.
--   wrk -s post.lua URL -- SERVERS_FILE
package.path = debug.getinfo(1, "S").source:match("^@(.*/)") .. "?.lua;" .. package.path
require "servers"

local servers
local counter = 0
local threads = 0

function setup(thread)
  threads = threads + 1
  thread:set("thread_id", threads)
end

function init(args)
  servers = read_servers(args[1])
end

function request()
  counter = counter + 1
  local s = servers[counter % #servers + 1]
  local headers = credentials(s)
  headers["Content-Type"] = "application/x-www-form-urlencoded"
  local body = "id=w" .. thread_id .. "-" .. counter .. "&name=Wrk&kills=1"
  return wrk.format("POST", "/post.php", headers, body)
end
