#pragma once
// Form data for a request: text fields and files, sent as multipart/form-data.
#include <string>
#include <vector>

namespace chimney {

class WebForm {
public:
    struct Field {
        std::string name;
        std::string value;        // text, or a file's bytes
        std::string fileName;     // empty for a text field
        std::string contentType;  // a file's type; empty for a text field
    };

    void AddField(std::string name, std::string value) {
        _fields.push_back({std::move(name), std::move(value), {}, {}});
    }
    void AddBinaryData(std::string name, std::string bytes, std::string fileName = "file.dat",
                       std::string contentType = "application/octet-stream") {
        _fields.push_back({std::move(name), std::move(bytes), std::move(fileName), std::move(contentType)});
    }
    const std::vector<Field>& Fields() const { return _fields; }

private:
    std::vector<Field> _fields;
};

}  // namespace chimney
