-- The community directory of the test server: answers the extended "jabber:iq:search" on the
-- host from a fixture file of tab-separated records (first line: column names; "user" is the
-- account, every other column becomes a child of the result item).
local st = require "util.stanza";

local xmlns_search = "jabber:iq:search";
local fixture_path = module:get_option_string("quillo_search_fixture");

-- Criteria the directory filters on: texts by substring, choices by equality.
local substring_fields = { "nick", "name", "email", "first", "last" };
local exact_fields = { "region", "localcity", "sex", "ageid" };
local form_fields = { "first", "last", "nick", "email", "name", "region", "localcity", "sex",
	"ageid", "page", "capacity" };

local function split_tabs(line)
	local cols = {};
	for col in (line .. "\t"):gmatch("([^\t]*)\t") do
		cols[#cols + 1] = col;
	end
	return cols;
end

local function load_fixture()
	local header, records = nil, {};
	local f = fixture_path and io.open(fixture_path, "r");
	if not f then
		module:log("warn", "no search fixture at %s", tostring(fixture_path));
		return {}, {};
	end
	for line in f:lines() do
		if line ~= "" and line:sub(1, 1) ~= "#" then
			local cols = split_tabs(line);
			if not header then
				header = cols;
			else
				local record = {};
				for i, name in ipairs(header) do
					record[name] = cols[i] or "";
				end
				records[#records + 1] = record;
			end
		end
	end
	f:close();
	return header or {}, records;
end

local columns, records = load_fixture();

local function matches(record, want)
	for _, name in ipairs(substring_fields) do
		if want[name] and not (record[name] or ""):find(want[name], 1, true) then
			return false;
		end
	end
	for _, name in ipairs(exact_fields) do
		if want[name] and (record[name] or "") ~= want[name] then
			return false;
		end
	end
	return true;
end

module:hook("iq/host/jabber:iq:search:query", function(event)
	local origin, stanza = event.origin, event.stanza;
	if stanza.attr.type == "get" then
		local reply = st.reply(stanza):tag("query", { xmlns = xmlns_search });
		reply:text_tag("instructions", "Fill in one or more fields to search the community.");
		for _, name in ipairs(form_fields) do
			reply:tag(name):up();
		end
		origin.send(reply);
		return true;
	end
	if stanza.attr.type ~= "set" then
		return;
	end
	local query = stanza.tags[1];
	local want = {};
	for _, name in ipairs(form_fields) do
		local value = query:get_child_text(name);
		if value and value ~= "" then
			want[name] = value;
		end
	end
	local page = math.max(0, math.floor(tonumber(want.page or "0") or 0));
	local capacity = math.max(1, math.min(100, math.floor(tonumber(want.capacity or "10") or 10)));

	local found = {};
	for _, record in ipairs(records) do
		if matches(record, want) then
			found[#found + 1] = record;
		end
	end

	local reply = st.reply(stanza):tag("query", { xmlns = xmlns_search });
	for i = page * capacity + 1, math.min(#found, (page + 1) * capacity) do
		local record = found[i];
		local attrs = {};
		if record.user ~= "" then
			attrs.jid = record.user .. "@" .. module.host;
		end
		reply:tag("item", attrs);
		for _, name in ipairs(columns) do
			if name ~= "user" then
				reply:text_tag(name, record[name]);
			end
		end
		reply:text_tag("page", tostring(page));
		reply:text_tag("capacity", tostring(#found));
		reply:up();
	end
	origin.send(reply);
	return true;
end);
