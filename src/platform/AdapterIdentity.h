#pragma once
// How an adapter names itself: the four strings of the DiruRurozev identification answer
// (command 0), as the adapter sends them. An RK512 adapter tells nothing about itself; its
// identity stays empty.

#include <string>

namespace kvr4 {

struct TAdapterIdentity {
    std::string Type;     // offset 5, 7 bytes: the adapter type ("TS/MPI")
    std::string Version1; // offset 12, 7 bytes: the first version string ("V05.00")
    std::string Version2; // offset 19, 7 bytes: the second version string ("V02.00")
    std::string Name;     // offset 26, 17 bytes: the adapter's name

    bool Empty() const {
        return Type.empty() && Version1.empty() && Version2.empty() && Name.empty();
    }
    // "TS/MPI V05.00 V02.00 Name", the non-empty parts separated by blanks.
    std::string Text() const {
        std::string out;
        for (const std::string* part : {&Type, &Version1, &Version2, &Name}) {
            if (!part->empty()) {
                out += (out.empty() ? "" : " ") + *part;
            }
        }
        return out;
    }
    bool operator==(const TAdapterIdentity&) const = default;
};

} // namespace kvr4
