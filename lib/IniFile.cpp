/*
 * Reads INI text into named sections of key/value pairs held in ordered maps, and serves lookups
 * from them. readIniFromFile() loads the file and passes the text to readIniFromMemory(). That
 * function parses line by line into a fresh map and swaps it in only after the last line succeeds,
 * so a parse error leaves the earlier contents in place. Getters either throw NotFoundException or
 * return a given default. addValue() writes directly into the current map.
 */
#include "IniFile.h"

#include "Exception.h"
#include "RegularFile.h"
#include "StringUtil.h"

#include <cstdio>
#include <memory>

namespace orn {

namespace {

template <typename E> [[noreturn]] void parseError(int line, const std::string& reason) {
    throw E(format("Parse error in line %d: ", line) + reason);
}

// Applies one raw line (without its line end) to the sections being built.
void parseLine(const std::string& raw, int lineNumber,
               std::map<std::string, std::map<std::string, std::string>>& sections,
               std::string& current, bool& haveSection) {
    // The length limit applies to the raw line, so a long comment is rejected too.
    if (raw.size() > IniFile::kMaxLineLength) {
        parseError<SyntaxException>(lineNumber, "Line too long");
    }
    // A comment starts at the first ';' or '#' anywhere in the line, so "key = a;b" stores "a" and
    // values cannot contain these characters.
    const std::string line = trim(raw.substr(0, raw.find_first_of(";#")));
    if (line.empty()) {
        return;
    }
    if (line[0] == '[') {
        if (line.size() < 2 || line.back() != ']') {
            parseError<SyntaxException>(lineNumber, "] expected");
        }
        const std::string name = trim(line.substr(1, line.size() - 2));
        if (name.empty()) {
            parseError<SyntaxException>(lineNumber, "Empty section name");
        }
        // A repeated section header throws ExistsException; a repeated key does not, and its later
        // value overwrites the earlier one.
        if (sections.count(name) != 0) {
            parseError<ExistsException>(lineNumber, "Section exists: " + name);
        }
        // Creating the entry here makes a section with no keys still exist for hasSection() and
        // the name list.
        sections[name];
        current = name;
        haveSection = true;
        return;
    }
    const std::string::size_type equals = line.find('=');
    // A second '=' is rejected, so values cannot contain '='.
    if (equals == std::string::npos || line.find('=', equals + 1) != std::string::npos) {
        parseError<SyntaxException>(lineNumber, "Expected exactly one '=' in key = value");
    }
    const std::string key = trim(line.substr(0, equals));
    if (key.empty()) {
        parseError<SyntaxException>(lineNumber, "Empty key");
    }
    // The key check comes first, so an empty key reports "Empty key" even before any section has
    // been opened.
    if (!haveSection) {
        parseError<SyntaxException>(lineNumber, "Cannot put value into unnamed section");
    }
    sections[current][key] = trim(line.substr(equals + 1));
}

} // namespace

void IniFile::readIniFromFile(const std::string& path) {
    std::string text;
    std::string error;
    // Each read outcome other than Ok becomes a DataException, and the text is parsed only once
    // the whole file has been read.
    switch (readRegularFile(path, kMaxFileSize, text, error)) {
    case ReadResult::Ok:
        break;
    case ReadResult::NotRegular:
        // A pipe would block until a writer comes; a device may never end.
        throw DataException("Not a regular file");
    case ReadResult::TooLarge:
        throw DataException("File too large (more than 16 MiB)");
    default:
        throw DataException("Read error");
    }
    readIniFromMemory(text.data(), text.size());
}

void IniFile::readIniFromMemory(const char* text, std::size_t size) {
    std::map<std::string, Section> sections;
    std::string current;
    bool haveSection = false;
    int lineNumber = 1;
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t end = pos;
        while (end < size && text[end] != '\r' && text[end] != '\n') {
            ++end;
        }
        parseLine(std::string(text + pos, end - pos), lineNumber, sections, current, haveSection);
        // CR, LF and CR LF each end one line.
        if (end < size && text[end] == '\r' && end + 1 < size && text[end + 1] == '\n') {
            ++end;
        }
        pos = end + 1;
        ++lineNumber;
    }
    // The swap happens only after every line has parsed; the fresh map replaces the old one
    // completely instead of merging into it.
    sections_.swap(sections);
    // currentSection_ becomes the last section opened, or "" if the text has none.
    currentSection_ = current;
}

bool IniFile::hasSection(const std::string& section) const {
    return sections_.count(section) != 0;
}

bool IniFile::hasValue(const std::string& section, const std::string& key) const {
    auto it = sections_.find(section);
    return it != sections_.end() && it->second.count(key) != 0;
}

const IniFile::Section& IniFile::findSection(const std::string& section) const {
    auto it = sections_.find(section);
    if (it == sections_.end()) {
        throw NotFoundException("Section not found: " + section);
    }
    return it->second;
}

const std::string& IniFile::getValue(const std::string& section, const std::string& key) const {
    // A missing section and a missing key give NotFoundException with different messages. The
    // returned reference stays valid until the map is replaced by another read.
    const Section& entries = findSection(section);
    auto it = entries.find(key);
    if (it == entries.end()) {
        throw NotFoundException("Key not found in section " + section + ": " + key);
    }
    return it->second;
}

std::string IniFile::getValue(const std::string& section, const std::string& key,
                              const std::string& defaultValue) const {
    auto sectionIt = sections_.find(section);
    if (sectionIt == sections_.end()) {
        return defaultValue;
    }
    auto it = sectionIt->second.find(key);
    // This overload never throws; a missing section and a missing key both give the default.
    return it == sectionIt->second.end() ? defaultValue : it->second;
}

std::vector<std::string> IniFile::getSectionNamesN() const {
    std::vector<std::string> names;
    names.reserve(sections_.size());
    // The names come out in std::map order, which sorts them by byte value.
    for (const auto& entry : sections_) {
        names.push_back(entry.first);
    }
    return names;
}

std::vector<std::string> IniFile::getEntryNamesN(const std::string& section) const {
    const Section& entries = findSection(section);
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& entry : entries) {
        names.push_back(entry.first);
    }
    return names;
}

void IniFile::addValue(const std::string& section, const std::string& key,
                       const std::string& value) {
    // operator[] creates the section and the key when they are missing, and otherwise overwrites
    // the value.
    sections_[section][key] = value;
}

} // namespace orn
