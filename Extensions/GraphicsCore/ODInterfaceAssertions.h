// Programming errors of the interface layer (an unsupported depth, a missing pattern
// image): one "[OD]" line on standard error naming the source and what went wrong. The
// caller then answers its failure value; nothing is thrown.
#pragma once

namespace od {

void reportInterfaceAssertion(const char* sourceName, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace od
