-- The demo's account desk: the simulated operator creates here the XMPP account of a user who has
-- just signed up on its web site, so that the new user's IM login works at once. HTTP on the
-- loopback interface only; every request must carry the token that the demo shares with it.
local usermanager = require "core.usermanager";
local http_util = require "util.http";

local token = module:get_option_string("quillo_accounts_token");

local function create(event)
	local request = event.request;
	if not token or request.headers.authorization ~= ("Bearer " .. token) then
		return 403;
	end
	local form = http_util.formdecode(request.body or "") or {};
	local user, password = form.user, form.password;
	if type(user) ~= "string" or not user:match("^[0-9]+$") or #user > 15
		or type(password) ~= "string" or password == "" or #password > 64 then
		return 400;
	end
	local ok, err;
	if usermanager.user_exists(user, module.host) then
		ok, err = usermanager.set_password(user, password, module.host);
	else
		ok, err = usermanager.create_user(user, password, module.host);
	end
	if not ok then
		module:log("warn", "cannot create the account %s: %s", user, tostring(err));
		return 500;
	end
	module:log("info", "account %s created for a new sign-up", user);
	return 201;
end

module:depends("http");
module:provides("http", {
	route = {
		["POST /account"] = create;
	};
});
