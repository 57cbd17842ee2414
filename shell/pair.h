#pragma once
// A plain two-field record (lists of these are looked up by their first field with
// Extension::Get).
template <class T1, class T2>
struct Pair {
    T1 t1{};
    T2 t2{};
};
