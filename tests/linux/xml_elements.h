// The settings dialog's description (linux/quindle3d.xml) read as a list of
// elements, for the tests that hold it against the option table and against
// xscreensaver's own settings dialog.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quindle {

// One element of the file: its name, attributes, text, and the select it
// lies in (for <option>).
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
  int select = -1;  // index of the enclosing <select>
};

// Enough XML for the description: elements, attributes in double quotes,
// text, comments and the declaration; no entities are needed in it.
inline std::vector<Element> ReadElements(const std::string& xml) {
  std::vector<Element> elements;
  std::vector<int> open;
  std::size_t i = 0;
  while ((i = xml.find('<', i)) != std::string::npos) {
    if (xml.compare(i, 4, "<!--") == 0) {
      i = xml.find("-->", i) + 3;
      continue;
    }
    if (xml.compare(i, 2, "<?") == 0) {
      i = xml.find("?>", i) + 2;
      continue;
    }
    const std::size_t end = xml.find('>', i);
    std::string tag = xml.substr(i + 1, end - i - 1);
    i = end + 1;
    if (tag[0] == '/') {
      if (!open.empty()) open.pop_back();
      continue;
    }
    const bool selfClosing = tag.back() == '/';
    if (selfClosing) tag.pop_back();
    Element e;
    std::size_t k = tag.find_first_of(" \t\r\n");
    e.name = tag.substr(0, k);
    while (k != std::string::npos && (k = tag.find_first_not_of(" \t\r\n", k)) != std::string::npos) {
      const std::size_t eq = tag.find('=', k);
      const std::string key = tag.substr(k, eq - k);
      const std::size_t q1 = tag.find('"', eq), q2 = tag.find('"', q1 + 1);
      e.attributes[key] = tag.substr(q1 + 1, q2 - q1 - 1);
      k = q2 + 1;
    }
    for (int parent : open)
      if (elements[static_cast<std::size_t>(parent)].name == "select") e.select = parent;
    if (!selfClosing) {
      const std::size_t next = xml.find('<', i);
      e.text = xml.substr(i, next - i);
    }
    elements.push_back(e);
    if (!selfClosing) open.push_back(static_cast<int>(elements.size()) - 1);
  }
  return elements;
}

// The words of an argument or a command line, as a shell without quotes
// splits them.
inline std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace quindle
