#pragma once
// Comparisons of secrets (MACs, Finished data, passwords) whose time does not depend on where the
// bytes differ: every byte is read and the verdict is formed without a data-dependent branch.

#include <cstddef>

// True when the `count` bytes at `a` and `b` are equal. Time depends on `count` only.
bool ConstantTimeEquals(const void* a, const void* b, size_t count);
