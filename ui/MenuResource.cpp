// Parsing the menu text format and building Qt menus.
//   POPUP <text>          a popup; its entries follow, indented two more spaces
//   <id> <text>           a command
//   SEPARATOR             a separator line
//   # ...                 a comment
#include "ui/MenuResource.h"

#include <sstream>

#include "ui/ResourceModule.h"

// Each line's parent is the nearest popup on the stack whose indent is smaller than the line's.
// The root sentinel sits at indent -1 and is never popped. Example: "POPUP File" (0), "  101 Open"
// (2), "POPUP Edit" (0) puts Open under File; Edit pops File, because 0 >= 0, and goes under the
// root.
std::optional<MenuItem> ParseMenu(const std::string& text) {
    MenuItem root;
    // The pointers aim into children vectors. Only the top entry ever receives children, and every
    // deeper entry is popped before its parent gets a new child, so no pointer on the stack is
    // left dangling when a vector grows.
    std::vector<std::pair<int, MenuItem*>> stack{{-1, &root}};
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto first = line.find_first_not_of(' ');
        // Lines that are empty or all spaces, and comment lines, are skipped. Only spaces count as
        // indentation; a tab stays part of the body.
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        const int indent = static_cast<int>(first);
        const std::string body = line.substr(first);
        // A child may be indented any amount deeper than its popup, not only two spaces.
        while (stack.size() > 1 && stack.back().first >= indent) {
            stack.pop_back();
        }
        MenuItem item;
        if (body == "SEPARATOR") {
            item.separator = true;
        } else if (body.rfind("POPUP ", 0) == 0) {
            item.text = body.substr(6);
        } else {
            // A command is "<id> <text>". "101 Open" gives id 101 and text "Open". A line with no
            // space, such as a bare "POPUP", makes the whole parse fail.
            const auto space = body.find(' ');
            if (space == std::string::npos) {
                return std::nullopt;
            }
            try {
                item.id = std::stoi(body.substr(0, space));
            } catch (const std::exception&) {
                return std::nullopt;
            }
            item.text = body.substr(space + 1);
        }
        // Tested on body, since item has already been moved by this point.
        const bool popup = body.rfind("POPUP ", 0) == 0;
        MenuItem* parent = stack.back().second;
        parent->children.push_back(std::move(item));
        if (popup) {
            stack.push_back({indent, &parent->children.back()});
        }
    }
    // Text that holds only comments or blank lines counts as malformed.
    if (root.children.empty()) {
        return std::nullopt;
    }
    return root;
}

std::optional<MenuItem> LoadMenuResource(int id) {
    // Reads the file at <root>/MENU/<id> of the program's resources. A missing file yields an
    // empty array and so nothing.
    const QByteArray bytes = ProgramModule().LoadRaw("MENU", id);
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    return ParseMenu(bytes.toStdString());
}

// Submenus are parented to the menu above them, so deleting the returned menu deletes the whole
// tree.
QMenu* BuildMenu(const MenuItem& popup, QWidget* parent, const std::function<void(int)>& onCommand) {
    auto* menu = new QMenu(QString::fromStdString(popup.text), parent);
    for (const MenuItem& item : popup.children) {
        if (item.separator) {
            menu->addSeparator();
        } else if (item.id == 0) {
            menu->addMenu(BuildMenu(item, menu, onCommand));
        } else {
            QAction* action = menu->addAction(QString::fromStdString(item.text));
            action->setData(item.id);
            const int id = item.id;
            // The lambda holds copies of onCommand and id, so the caller's function may go away.
            // Using the menu as context ends the connection when the menu is destroyed.
            QObject::connect(action, &QAction::triggered, menu, [onCommand, id] { onCommand(id); });
        }
    }
    return menu;
}
