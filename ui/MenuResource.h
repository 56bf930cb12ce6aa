// Menus kept as program resources ("MENU" text files): a tree of items with command ids.
#pragma once

#include <QMenu>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct MenuItem {
    int id = 0;  // 0 for a popup or a separator
    std::string text;
    bool separator = false;
    std::vector<MenuItem> children;  // a popup's entries
};

// The menu's top level (its popups); nothing when the resource is missing or malformed.
std::optional<MenuItem> LoadMenuResource(int id);
std::optional<MenuItem> ParseMenu(const std::string& text);
// A Qt menu of a popup's entries; choosing an item calls onCommand with its id.
QMenu* BuildMenu(const MenuItem& popup, QWidget* parent, const std::function<void(int)>& onCommand);
