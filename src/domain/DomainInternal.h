#pragma once
// Helpers shared by the modules of the domain layer.

#include <cstddef>

// Catalogue code of a domain text: a five-letter family prefix ("KTRZN",
// "KTRES", ...) and the number in four lower-case hex digits. The buffer
// holds at least QV_DOMAIN_CODE_SIZE bytes; a longer prefix is cut.
#define QV_DOMAIN_CODE_SIZE 12
void qv_domain_catalogue_code(char *code, const char *prefix, int number);

// 1 when moving point k of a multi-segment zone's points leaves no bend under
// about 10 degrees and no crossing of the polyline (points 1..n-1); 0 otherwise.
int qv_zone_multi_segment_check_point(const int *xs, const int *ys, int n, int k);
