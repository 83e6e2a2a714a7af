#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace orn {

// INI text: named sections, each a map from key to value. Names and values
// are kept as written (trimmed); lookups are exact.
//
// Line rules: everything from the first ';' or '#' is a comment; the rest is
// trimmed; empty lines are skipped; "[name]" opens a section; any other line
// is "key = value" with exactly one '='. Failures throw with the message
// "Parse error in line N: <reason>"; a repeated section throws ExistsException,
// every other parse failure SyntaxException. A successful read replaces the
// content; a failed read leaves it as it was.
class IniFile {
public:
    static const std::size_t kMaxLineLength = 998;
    // Larger files are refused ("File too large").
    static const std::size_t kMaxFileSize = 16u << 20;

    IniFile() = default;
    IniFile(const IniFile&) = default;
    IniFile& operator=(const IniFile&) = default;
    IniFile(IniFile&&) = default;
    IniFile& operator=(IniFile&&) = default;
    virtual ~IniFile() = default;

    // Throws DataException "Read error" when the file cannot be read, "Not a
    // regular file" for a directory, device or pipe, and "File too large (more
    // than 16 MiB)" past kMaxFileSize.
    void readIniFromFile(const std::string& path);
    void readIniFromMemory(const char* text, std::size_t size);

    bool hasSection(const std::string& section) const;
    bool hasValue(const std::string& section, const std::string& key) const;

    // Throws NotFoundException "Section not found: SECTION" or
    // "Key not found in section SECTION: KEY".
    const std::string& getValue(const std::string& section, const std::string& key) const;
    std::string getValue(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;

    // Names in ascending order.
    std::vector<std::string> getSectionNamesN() const;
    // Throws NotFoundException when the section is missing.
    std::vector<std::string> getEntryNamesN(const std::string& section) const;

    // Creates the section when needed; a key already present takes the new value.
    void addValue(const std::string& section, const std::string& key, const std::string& value);

protected:
    // Name of the section the last read ended in ("" before any).
    const std::string& currentSection() const { return currentSection_; }

private:
    using Section = std::map<std::string, std::string>;

    const Section& findSection(const std::string& section) const;

    std::map<std::string, Section> sections_;
    std::string currentSection_;
};

} // namespace orn
