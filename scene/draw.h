// Node and link drawing: the newest node's shape and its links, drawn once
// into the current OpenGL context under the scene state that the run set
// up. Needs OpenGL 1.1 and GLU only; no windows.h beyond what <GL/gl.h> needs.
#pragma once

#include "scene/gl.h"
#include "scene/growth.h"
#include "scene/run.h"
#include "scene/scene_settings.h"

namespace quindle {

inline constexpr double RodRadius = 0.04;  // grid units

// glColor3ub of the COLORREF's red (low byte), green and blue.
void SetColor(ColorRef color);

// An axis-aligned box from low to high as one GL_QUADS block of six faces,
// each with its outward normal and wound counter-clockwise from outside.
void DrawBox(const TPoint3D& low, const TPoint3D& high);

// The shape of node (the run's RunNodesType, NodeSize and DetailLevel)
// about the current model-view origin, in the node's colour, turned by turn
// first when RandomOrientation is set. Draws no random numbers.
void DrawNode(GLUquadric* quadric, const TNode& node, const TRunValues& run, const TSceneSettings& settings,
              const TTurn& turn);

// The links from the growth's newest node to every node in its Neighbours
// (the run's RunLinksType), in model coordinates.
void DrawLinks(GLUquadric* quadric, const TGrowth& growth, const TRunValues& run, const TSceneSettings& settings);

}  // namespace quindle
