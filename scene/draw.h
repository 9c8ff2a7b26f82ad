// Node and link drawing: the newest node's shape and its links, drawn once
// into the current OpenGL context under the scene state that the run set up.
// Needs OpenGL 1.1 and GLU only; no windows.h beyond what <GL/gl.h> needs.
#pragma once

#include "scene/gl.h"
#include "scene/growth.h"

namespace quindle {

inline constexpr double RodRadius = 0.04;  // grid units

// glColor3ub of the COLORREF's red (low byte), green and blue.
void SetColor(ColorRef color);

// An axis-aligned box from low to high as one GL_QUADS block of six faces,
// each with its outward normal and wound counter-clockwise from outside.
void DrawBox(const TPoint3D& low, const TPoint3D& high);

// The shape of Nodes[NodeCount] (RunNodesType) about the current model-view
// origin, in its colour, turned by NodeTurn first when RandomOrientation is
// set. Draws no random numbers (GrowNextNode drew the turn).
void DrawNode(GLUquadric* quadric);

// The links from Nodes[NodeCount] to every node in Neighbours (RunLinksType),
// in model coordinates.
void DrawLinks(GLUquadric* quadric);

}  // namespace quindle
