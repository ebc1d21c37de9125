#pragma once

// OpenGL 3.3 core declarations, linked against the GL dispatch library.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
