/*
 * Brings documents and history entries of older schema versions up to kSchemaVersion by running
 * the steps of one table in version order. The document path walks from the stated version one
 * number at a time, changes the document or its elements at each stop, and ends in checkDocument,
 * which tests the shape and rebuilds elementIndex. The history path takes just the element steps
 * from the same table and applies them to the element records inside operations. A document that
 * does not fit ends in an exception, while history that does not fit is passed through as it came.
 */
#include "storage/migrations.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "storage/container.h"

namespace murafel {

namespace {

using Step = void (*)(Json&);

// Entry N turns a version-N record into a version-N+1 record.
struct Migration {
    int from;
    Step document;  // applied once to the whole document, or none
    Step element;   // applied to each element record, or none
};

// A missing type or one that is not a string counts as no match, so the steps built on this leave
// such records untouched.
bool hasType(const Json& element, std::string_view type) {
    const auto it = element.find("type");
    return it != element.end() && it->is_string() && it->get_ref<const std::string&>() == type;
}

void badgesIconVariant(Json& element) {
    if (!hasType(element, "platformBadges")) return;
    const auto it = element.find("iconColor");
    // Worked out before the erase, which invalidates `it`. A record without iconColor passes null
    // here and so gets "brand".
    const std::string variant = iconVariantFromColor(it == element.end() ? Json() : *it);
    if (it != element.end()) element.erase(it);
    element["iconVariant"] = variant;
}

void badgesIconTint(Json& element) {
    if (hasType(element, "platformBadges")) element["iconTint"] = nullptr;
}

void stickerOutlineShadow(Json& element) {
    if (!hasType(element, "sticker")) return;
    element["outline"] = nullptr;
    element["shadow"] = nullptr;
}

// checkDocument refuses a document whose library is not an array, so this step is what lets older
// documents through it.
void documentLibrary(Json& document) { document["library"] = Json::array(); }

// Version 1 needs no change but must keep its row: migrateDocument takes a version without a row
// for a broken path and throws. A new schema version needs a row for the one before it.
constexpr Migration kMigrations[] = {
    {1, nullptr, nullptr},         {2, nullptr, badgesIconVariant},
    {3, nullptr, badgesIconTint},  {4, nullptr, stickerOutlineShadow},
    {5, documentLibrary, nullptr},
};

// Only whole versions have an entry: 2.5 finds none.
const Migration* migrationFrom(double version) {
    for (const auto& m : kMigrations)
        if (version == m.from) return &m;
    return nullptr;
}

// NaN stands for a version that is not a number. It compares false with everything, so callers
// must test it in a form that fails on NaN.
double versionNumber(const Json& stated) {
    if (!stated.is_number()) return std::nan("");
    return stated.get<double>();
}

void migrateElement(Json& element, const std::vector<Step>& steps) {
    if (!element.is_object()) return;
    for (Step s : steps) s(element);
}

// Follows the places where an operation holds element records: one in add and remove, two in
// update, and nested operations in a batch, which may itself hold batches. Other types, and fields
// that are absent or not objects, stay as they are.
void migrateOp(Json& op, const std::vector<Step>& steps) {
    if (!op.is_object()) return;
    const auto type = op.find("type");
    if (type == op.end() || !type->is_string()) return;
    const auto& name = type->get_ref<const std::string&>();
    const auto field = [&](const char* key) {
        if (const auto it = op.find(key); it != op.end()) migrateElement(*it, steps);
    };
    if (name == "element.add" || name == "element.remove") {
        field("element");
    } else if (name == "element.update") {
        field("before");
        field("after");
    } else if (name == "batch") {
        if (const auto it = op.find("ops"); it != op.end() && it->is_array())
            for (auto& inner : *it) migrateOp(inner, steps);
    }
}

// Never returns, which is why checkDocument can use a pointer straight after testing it.
[[noreturn]] void badField(std::string_view field) {
    throw CorruptFileError("el campo \"" + std::string(field) + "\" falta o no es válido");
}

}  // namespace

std::string jsNumberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0) return "0";  // -0 too
    std::string sign = value < 0 ? "-" : "";
    // Shortest round-trip digits, then laid out by the rules of Number.prototype.toString.
    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int k = static_cast<int>(digits.size());
    // Scientific form keeps one digit before the point, hence the + 1. For 1500 the text is
    // "1.5e+03", so digits is "15", k is 2 and n is 4.
    const int n = std::atoi(sci.c_str() + e + 1) + 1;  // value = 0.digits × 10^n
    // A whole number: 1500 has k = 2 and n = 4, so two zeros are added to "15".
    if (k <= n && n <= 21) return sign + digits + std::string(static_cast<std::size_t>(n - k), '0');
    // The point falls inside the digits: 2.5 has digits "25" and n = 1, giving "2" and "5" around
    // it.
    if (0 < n && n <= 21) return sign + digits.substr(0, n) + "." + digits.substr(n);
    // 0.00015 has digits "15" and n = -3, so three zeros follow "0.". At n = -6, as for 1e-7, the
    // exponent form takes over.
    if (-6 < n && n <= 0)
        return sign + "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    const int exp = n - 1;
    std::string mantissa = digits.substr(0, 1);
    if (k > 1) mantissa += "." + digits.substr(1);
    return sign + mantissa + "e" + (exp < 0 ? "-" : "+") + std::to_string(std::abs(exp));
}

std::string iconVariantFromColor(const Json& iconColor) {
    if (!iconColor.is_string()) return "brand";
    std::string hex = iconColor.get<std::string>();
    if (const auto hash = hex.find('#'); hash != std::string::npos) hex.erase(hash, 1);
    // Short forms such as "#fff" fall back to "brand"; digits after the sixth are ignored.
    if (hex.size() < 6) return "brand";
    double channel[3];
    for (int i = 0; i < 3; ++i) {
        int v = 0;
        const char* first = hex.data() + 2 * i;
        const auto [end, ec] = std::from_chars(first, first + 2, v, 16);
        // The end test catches a pair that is only half hexadecimal: "1g" parses as 1 but stops
        // after one character.
        if (ec != std::errc() || end != first + 2) return "brand";
        channel[i] = v / 255.0;
    }
    // The weights add up to 1, so a grey keeps its channel value: "#7f7f7f" gives about 0.498 and
    // "black", "#808080" about 0.502 and "white".
    const double luminance = 0.2126 * channel[0] + 0.7152 * channel[1] + 0.0722 * channel[2];
    return luminance < 0.5 ? "black" : "white";
}

Json checkDocument(Json document) {
    if (!document.is_object()) throw CorruptFileError("el documento no es un objeto");
    const auto field = [&](const char* key) -> const Json* {
        const auto it = document.find(key);
        return it == document.end() ? nullptr : &*it;
    };
    const Json* id = field("id");
    if (!id || !id->is_string()) badField("id");
    const Json* elements = field("elements");
    if (!elements || !elements->is_array()) badField("elements");
    const Json* artboards = field("artboards");
    if (!artboards || !artboards->is_array() || artboards->empty()) badField("artboards");
    const Json* primary = field("primaryArtboardId");
    if (!primary || !primary->is_string()) badField("primaryArtboardId");
    const Json* assets = field("assets");
    if (!assets || !(assets->is_object() || assets->is_array())) badField("assets");
    const Json* library = field("library");
    if (!library || !library->is_array()) badField("library");
    const Json* loop = field("loopDurationMs");
    if (!loop || !loop->is_number()) badField("loopDurationMs");

    bool found = false;
    for (const auto& board : *artboards) {
        if (!board.is_object()) continue;
        const auto bid = board.find("id");
        if (bid != board.end() && *bid == *primary) {
            found = true;
            break;
        }
    }
    if (!found) throw CorruptFileError("el artboard principal no existe en la lista");

    // Maps an element's id to its position in the array. Elements without a string id are left out
    // but still count as positions, and a repeated id keeps its last one: ids a, b, a give a = 2
    // and b = 1.
    Json index = Json::object();
    for (std::size_t i = 0; i < elements->size(); ++i) {
        const Json& e = (*elements)[i];
        if (!e.is_object()) continue;
        const auto eid = e.find("id");
        if (eid != e.end() && eid->is_string()) index[eid->get<std::string>()] = i;
    }
    document["elementIndex"] = std::move(index);
    return document;
}

Json migrateDocument(Json document, const Json& statedVersion) {
    if (!document.is_object()) throw CorruptFileError("el documento no es un objeto");
    const double version = versionNumber(statedVersion);
    if (version > kSchemaVersion) throw NewerSchemaError(version);
    // Written as a negation so that NaN, which also passed the test above, is refused here.
    if (!(version >= 1)) throw CorruptFileError("schemaVersion inválida: " + jsNumberText(version));
    // A version equal to kSchemaVersion skips the loop and is only checked. A fractional one such
    // as 2.5 enters it and fails at the first lookup.
    for (double v = version; v < kSchemaVersion; v += 1) {
        const Migration* m = migrationFrom(v);
        if (!m)
            throw CorruptFileError("falta la migración de la versión " + jsNumberText(v) +
                                   " a la " + jsNumberText(v + 1));
        if (m->document) m->document(document);
        if (m->element) {
            auto it = document.find("elements");
            if (it == document.end() || !it->is_array()) {
                // A missing or malformed list becomes an empty one, so checkDocument accepts it
                // later. This happens only when a step for elements is on the path.
                document["elements"] = Json::array();
            } else {
                for (auto& element : *it)
                    if (element.is_object()) m->element(element);
            }
        }
    }
    return checkDocument(std::move(document));
}

// Document steps have no counterpart in operations and are skipped. With a version that is not a
// number, is current or newer, or has no row, no steps are gathered and the entries return
// unchanged.
std::vector<Json> migrateHistory(std::vector<Json> entries, const Json& statedVersion) {
    std::vector<Step> steps;
    const double version = versionNumber(statedVersion);
    for (double v = version; v < kSchemaVersion; v += 1) {
        const Migration* m = migrationFrom(v);
        if (!m) break;  // the document migration reports a broken path; history never fails
        if (m->element) steps.push_back(m->element);
    }
    if (steps.empty()) return entries;
    for (auto& entry : entries) {
        if (!entry.is_object()) continue;
        if (const auto op = entry.find("op"); op != entry.end()) migrateOp(*op, steps);
    }
    return entries;
}

}  // namespace murafel
