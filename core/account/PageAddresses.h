// The addresses of the service's web pages that the program shows inside its own windows.
#pragma once

#include <string>

// The sign-up page: <site>/talkReg.jsp?f=<code>. The program's own distribution code is sent as an
// empty value; a build with another code sends that code.
std::string SignUpPageUrl(const std::string& siteBase, const std::string& distributionCode);
// The sign-up page with this build's own distribution code.
std::string OwnSignUpPageUrl(const std::string& siteBase);

// The community page: <site>/mini.do?operate=getVMini&accounts= followed by the account, the city
// and the weather text, each in the "%u" escape form, separated by unescaped commas.
std::string CommunityPageUrl(const std::string& siteBase, const std::string& account, const std::string& city,
                             const std::string& weather);

// The tools tab's address resolved on the service's web site: a path ("/tools.html") is put
// under the site; a full address is kept as it is.
std::string ToolsPageUrl(const std::string& siteBase, const std::string& address);
