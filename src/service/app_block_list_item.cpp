/*
 * Reads the server's rule list from JSON into the service structs one member at a time. A missing
 * or mistyped member leaves its field at its default while the rest are still read. Nested objects
 * are read through get_to, which calls the matching from_json below.
 */
#include "service/app_block_list_item.h"

namespace service {

namespace {

void ReadText(const nlohmann::json& object, const char* key, std::string& field) {
    auto found = object.find(key);
    // A number or null under a text key is ignored, not converted.
    if (found != object.end() && found->is_string()) field = found->get<std::string>();
}

template <class Record>
void ReadObject(const nlohmann::json& object, const char* key, Record& field) {
    auto found = object.find(key);
    if (found != object.end() && found->is_object()) found->get_to(field);
}

}  // namespace

void from_json(const nlohmann::json& value, ProductRule& rule) {
    ReadText(value, "publisher", rule.Publisher);
    ReadText(value, "product_name", rule.ProductName);
    ReadText(value, "process_name", rule.ProcessName);
    ReadText(value, "support_os", rule.SupportOs);
    ReadText(value, "version", rule.Version);
}

void from_json(const nlohmann::json& value, PathRule& rule) { ReadText(value, "path", rule.Path); }

void from_json(const nlohmann::json& value, Rule& rule) {
    ReadText(value, "scope", rule.Scope);
    ReadObject(value, "product_rule", rule.ProductRule);
    ReadObject(value, "path_rule", rule.PathRule);
}

void from_json(const nlohmann::json& value, AppBlockListItem& item) {
    ReadText(value, "id", item.Id);
    ReadText(value, "name", item.Name);
    ReadText(value, "description", item.Description);
    ReadObject(value, "rule", item.Rule);
    ReadText(value, "rule_source", item.RuleSource);
    // The keys are matched exactly, with the capital T as written here.
    ReadText(value, "create_Time", item.CreateTime);
    ReadText(value, "update_Time", item.UpdateTime);
}

}  // namespace service
