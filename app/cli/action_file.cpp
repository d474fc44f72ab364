// Action files through nlohmann/json. Entries the module does not know are kept as they
// stand, so a recorded file passes them through; the flare's own are checked by the rules the
// command line uses.
#include "app/cli/action_file.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/cli/flare_entries.h"

using json = nlohmann::ordered_json;

namespace {

// The module keeps its numbers in single precision, so what it records is a float widened to
// double (0.4 comes back as 0.4000000059604645): such a value is written as the shortest
// decimal that reads back to the same float. Other values are written as they are.
double AsWritten(double value)
{
    // Only a value that a float holds exactly is shortened: 0.4000000059604645 becomes 0.4, while
    // a double such as 0.1, which changes when narrowed, is returned untouched.
    const float single = float(value);
    if (!std::isfinite(value) || double(single) != value)
        return value;
    char text[64];
    // to_chars writes no terminator, so one byte is held back for the zero that strtod needs.
    const auto end = std::to_chars(text, text + sizeof text - 1, single).ptr;
    *end = '\0';
    return std::strtod(text, nullptr);
}

// Declared ahead because an object value holds a list of entries, so ParseEntry and ParseEntries
// call each other.
bool ParseEntries(const json& list, Descriptor& descriptor, std::string& error);

bool ParseCode(const json& value, uint32_t* code, const char* what, std::string& error)
{
    // The type is tested first because get<std::string>() throws on any other JSON type.
    if (!value.is_string() || !ParseFourCC(value.get<std::string>(), code)) {
        error = std::string(what) + " must be a four-character code";
        return false;
    }
    return true;
}

// Reads one entry as its key and a single value, whose field name picks the kind. On failure the
// entry may be half filled, and both callers drop it.
bool ParseEntry(const json& item, DescriptorEntry& entry, std::string& error)
{
    if (!item.is_object() || !item.contains("key")) {
        error = "each descriptor entry must be an object with a \"key\"";
        return false;
    }
    if (!ParseCode(item["key"], &entry.key, "\"key\"", error))
        return false;
    const std::string key = FourCCText(entry.key);
    // Two fields are the key and one value. An entry with both "integer" and "float" has three and
    // stops here, so the order of the tests below does not matter.
    if (item.size() != 2) {
        error = "entry \"" + key + "\" must have exactly one value";
        return false;
    }
    if (auto found = item.find("integer"); found != item.end()) {
        // The number must be written as a whole one: 150 passes, while 150.0 is refused because
        // the parser types it as a float.
        if (!found->is_number_integer() || *found < INT32_MIN || *found > INT32_MAX) {
            error = "entry \"" + key + "\": \"integer\" must be a 32-bit whole number";
            return false;
        }
        entry.kind = DescriptorEntry::Kind::Integer;
        entry.integer = found->get<int32_t>();
        return true;
    }
    if (auto found = item.find("float"); found != item.end()) {
        // Whole numbers are accepted too, so {"float": 1} reads as 1.0.
        if (!found->is_number()) {
            error = "entry \"" + key + "\": \"float\" must be a number";
            return false;
        }
        entry.kind = DescriptorEntry::Kind::Float;
        entry.number = found->get<double>();
        return true;
    }
    if (auto found = item.find("point"); found != item.end()) {
        if (!found->is_array() || found->size() != 2 || !(*found)[0].is_number() ||
            !(*found)[1].is_number()) {
            error = "entry \"" + key + "\": \"point\" must be [x, y]";
            return false;
        }
        // The whole entry is replaced here, so the key already read is handed on to the new one.
        entry = PointEntry(entry.key, (*found)[0].get<double>(), (*found)[1].get<double>());
        return true;
    }
    if (auto found = item.find("enum"); found != item.end()) {
        if (!found->is_array() || found->size() != 2) {
            error = "entry \"" + key + "\": \"enum\" must be [type, value]";
            return false;
        }
        entry.kind = DescriptorEntry::Kind::Enumerated;
        return ParseCode((*found)[0], &entry.enumType, "enumeration type", error) &&
               ParseCode((*found)[1], &entry.enumValue, "enumeration value", error);
    }
    if (auto found = item.find("object"); found != item.end()) {
        if (!found->is_object() || !found->contains("class") || !found->contains("descriptor")) {
            error = "entry \"" + key + "\": \"object\" needs \"class\" and \"descriptor\"";
            return false;
        }
        entry.kind = DescriptorEntry::Kind::Object;
        // The nested descriptor must exist before ParseEntries fills it through the reference.
        entry.object = std::make_shared<Descriptor>();
        return ParseCode((*found)["class"], &entry.classCode, "object class", error) &&
               ParseEntries((*found)["descriptor"], *entry.object, error);
    }
    error = "entry \"" + key + "\" has no integer, float, point, enum or object value";
    return false;
}

// Stops at the first bad entry, leaving those before it in the descriptor. An empty list is
// accepted and adds nothing.
bool ParseEntries(const json& list, Descriptor& descriptor, std::string& error)
{
    if (!list.is_array()) {
        error = "\"descriptor\" must be a list of entries";
        return false;
    }
    for (const json& item : list) {
        DescriptorEntry entry;
        if (!ParseEntry(item, entry, error))
            return false;
        descriptor.entries.push_back(std::move(entry));
    }
    return true;
}

// The reverse of ParseEntries, in the same order, calling itself for nested objects. The ordered
// JSON type keeps "key" as the first field of each entry.
json FormatEntries(const Descriptor& descriptor)
{
    json list = json::array();
    for (const DescriptorEntry& entry : descriptor.entries) {
        json item = {{"key", FourCCText(entry.key)}};
        double x, y;
        switch (entry.kind) {
        case DescriptorEntry::Kind::Integer:
            item["integer"] = entry.integer;
            break;
        case DescriptorEntry::Kind::Float:
            item["float"] = AsWritten(entry.number);
            break;
        case DescriptorEntry::Kind::Enumerated:
            item["enum"] = {FourCCText(entry.enumType), FourCCText(entry.enumValue)};
            break;
        case DescriptorEntry::Kind::Object:
            // The short "point" form has room for two numbers only. An object with a third entry
            // is written out in full so that the extra one is not lost, and x and y are used only
            // after PointOf has succeeded.
            if (PointOf(entry, &x, &y) && entry.object->entries.size() == 2)
                item["point"] = {AsWritten(x), AsWritten(y)};
            else
                item["object"] = {{"class", FourCCText(entry.classCode)},
                                  {"descriptor", FormatEntries(*entry.object)}};
            break;
        }
        list.push_back(std::move(item));
    }
    return list;
}

} // namespace

// Checks the outer fields first, then sorts the entries by key into the flare's descriptor or
// passThrough. Until the reset below, a failure leaves action as it was; after it, action may be
// partly filled. The caller passes error in empty, since the loop tests it to see whether a reason
// has been written.
bool ParseAction(const std::string& text, Action& action, std::string& error)
{
    // With exceptions turned off, malformed text yields a discarded value instead of a throw.
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    if (!document.is_object() || !document.contains("descriptor")) {
        error = "an action must be an object with a \"descriptor\" list";
        return false;
    }
    for (const auto& [name, value] : document.items())
        if (name != "dialog" && name != "descriptor") {
            error = "unknown field \"" + name + "\"";
            return false;
        }
    // A fresh Action brings its own new descriptor, so entries from an earlier parse are not mixed
    // in and other holders of the old one see no change.
    action = Action{};
    if (document.contains("dialog")) {
        if (!document["dialog"].is_boolean()) {
            error = "\"dialog\" must be true or false";
            return false;
        }
        action.dialog = document["dialog"].get<bool>();
    }
    // The list is walked here and not through ParseEntries, because foreign entries must be set
    // aside before their values are parsed.
    const json& list = document["descriptor"];
    if (!list.is_array()) {
        error = "\"descriptor\" must be a list of entries";
        return false;
    }
    for (const json& item : list) {
        uint32_t key = 0;
        // The test for "key" must come before the lookup: operator[] on a const object requires
        // the key to exist.
        if (!item.is_object() || !item.contains("key") ||
            !ParseCode(item["key"], &key, "\"key\"", error)) {
            if (error.empty())
                error = "each descriptor entry must be an object with a \"key\"";
            return false;
        }
        // Only the key of a foreign entry is checked. The rest is stored as it stands, even with
        // several values or a kind that ParseEntry would refuse.
        if (!IsFlareKey(key)) {
            action.passThrough.push_back(item.dump());
            continue;
        }
        DescriptorEntry entry;
        if (!ParseEntry(item, entry, error))
            return false;
        // A second "Brgh", for example, is refused, so neither value silently wins over the other.
        if (action.descriptor->Find(key) != nullptr) {
            error = "entry \"" + FourCCText(key) + "\" appears twice";
            return false;
        }
        // An empty text means the entry is accepted, and it also leaves error empty for the next
        // round.
        error = FlareEntryRefusal(entry);
        if (!error.empty())
            return false;
        action.descriptor->entries.push_back(std::move(entry));
    }
    return true;
}

// Needs a non-null descriptor. Foreign entries move behind the flare's, so a file that began with
// one comes back in a different order.
std::string FormatAction(const Action& action)
{
    json entries = FormatEntries(*action.descriptor);
    // Each kept text is parsed again so that it is written as an object and not as a quoted
    // string. parse throws on malformed text, so whatever fills passThrough must store valid JSON,
    // as dump() does in ParseAction.
    for (const std::string& kept : action.passThrough)
        entries.push_back(json::parse(kept));
    const json document = {{"dialog", action.dialog}, {"descriptor", std::move(entries)}};
    return document.dump(2) + "\n";
}
