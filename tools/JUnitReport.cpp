/*
 * Renders the results of a run as one JUnit XML string, built by concatenation. junit_xml counts
 * the failed cases and writes the same counts on the outer testsuites element and on its single
 * testsuite, then one testcase per case in the given order. Every name, path, message and output
 * passes through xml_escape before it is written into an attribute or an element body. The errors
 * and skipped counts are always written as 0.
 */
#include "JUnitReport.h"

#include <cstdio>

std::string xml_escape(const std::string& text) {
    std::string out;
    // Each input byte produces at least one output character, so the input size is a lower bound
    // on the output.
    out.reserve(text.size());
    // Taken as unsigned, bytes of 0x80 and above, as in UTF-8 text, are never below 0x20 and pass
    // through unchanged.
    for (unsigned char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // XML 1.0 has no place for other control characters.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += '?';
            else
                out += (char)c;
        }
    }
    return out;
}

namespace {

// Three decimals, as JUnit readers expect: 1.5 becomes "1.500".
std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", s);
    return text;
}

} // namespace

std::string junit_xml(const std::string& suite, const std::vector<JUnitCase>& cases,
                      double wall_seconds, const std::string& timestamp) {
    size_t failures = 0;
    for (const JUnitCase& c : cases)
        failures += c.failed ? 1 : 0;
    // One string shared by both suite elements keeps their counts equal.
    const std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"0\"";
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<testsuites name=\"" + xml_escape(suite) + "\"" + counts + " time=\"" +
         Seconds(wall_seconds) + "\">\n";
    x += "  <testsuite name=\"" + xml_escape(suite) + "\"" + counts + " skipped=\"0\" time=\"" +
         Seconds(wall_seconds) + "\" timestamp=\"" + xml_escape(timestamp) + "\">\n";
    for (const JUnitCase& c : cases) {
        x += "    <testcase name=\"" + xml_escape(c.name) + "\" classname=\"" + xml_escape(suite) +
             "\" file=\"" + xml_escape(c.file) + "\" time=\"" + Seconds(c.wall_seconds) + "\">\n";
        // A failure carries the message as an attribute and the details as its body; the details
        // are written once more in system-err below whenever they are not empty, failed or not.
        if (c.failed)
            x += "      <failure message=\"" + xml_escape(c.message) + "\" type=\"failure\">" +
                 xml_escape(c.details) + "</failure>\n";
        // Empty output omits the element instead of writing an empty one.
        if (!c.output.empty())
            x += "      <system-out>" + xml_escape(c.output) + "</system-out>\n";
        if (!c.details.empty())
            x += "      <system-err>" + xml_escape(c.details) + "</system-err>\n";
        x += "    </testcase>\n";
    }
    x += "  </testsuite>\n</testsuites>\n";
    return x;
}
