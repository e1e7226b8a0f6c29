// The application-control rules as the management server lists them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace service {

struct ProductRule {
    std::string Publisher;
    std::string ProductName;
    std::string ProcessName;
    std::string SupportOs;  // "windows" for every system, else one system's tag
    std::string Version;
};

struct PathRule {
    std::string Path;  // a file or a directory, in Windows form
};

struct Rule {
    std::string Scope;  // "PRODUCT" or "PATH"; any other scope matches nothing
    service::ProductRule ProductRule;
    service::PathRule PathRule;
};

struct AppBlockListItem {
    std::string Id;
    std::string Name;
    std::string Description;
    service::Rule Rule;
    std::string RuleSource;  // "SYSTEM" for the product's own rules
    std::string CreateTime;
    std::string UpdateTime;
};

// Readers that take what they can: a member that is absent, or not of the kind expected, leaves
// its field empty and the other members are still read, so one odd member loses no rule.
void from_json(const nlohmann::json& value, ProductRule& rule);
void from_json(const nlohmann::json& value, PathRule& rule);
void from_json(const nlohmann::json& value, Rule& rule);
void from_json(const nlohmann::json& value, AppBlockListItem& item);

}  // namespace service
