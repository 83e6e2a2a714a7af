// The instrument picture, an XPM array generated at build time from
// data/face.shapes.
#pragma once

extern const char* const face_xpm[];
