#pragma once
// The game's models, each one document: five houses, the sleigh with its reindeer, Santa,
// three gifts, scenery and ground pieces. Node names and extras are what the game's scene
// builders look for:
//   extras.layer     physics layer name of the node's collider ("House", "Gift", "Ground")
//   extras.tag       tag of the node ("Chimney")
//   extras.collider  {"shape": "box", "center": [x,y,z], "size": [x,y,z], "trigger": bool}
//                    in the node's local space (engine coordinates)
//   extras.role      what the node is for: "mesh" (the part whose bounds give a house its
//                    size), "chimney", "hand", "leg", "head", "window" ...
#include <string>
#include <vector>

#include "Glb.h"

namespace modelgen {

struct Model {
    std::string file;  // e.g. "House0.glb"
    Document document;
};

std::vector<Model> BuildAllModels();

}  // namespace modelgen
