// Loading a PNG resource.
#include "ui/CGdiPlusBitmapResource.h"

bool CGdiPlusBitmapResource::Load(int id, const ResourceModule& module) {
    image_ = module.LoadPng(id);
    return !image_.isNull();
}
