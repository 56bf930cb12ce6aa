// A picture loaded from a "PNG" resource of a module; empty when missing or undecodable.
#pragma once

#include <QImage>

#include "ui/ResourceModule.h"

class CGdiPlusBitmapResource {
public:
    CGdiPlusBitmapResource() = default;
    virtual ~CGdiPlusBitmapResource() = default;

    bool Load(int id, const ResourceModule& module);
    void Empty() { image_ = QImage(); }
    bool IsNull() const { return image_.isNull(); }
    const QImage& Image() const { return image_; }

private:
    QImage image_;
};
