#pragma once

// Told when the user has twisted the photo far enough to turn it a quarter turn.
class CropHandleViewDelegate {
public:
    virtual ~CropHandleViewDelegate() = default;
    virtual void userDidRotateCanvas(bool clockwise) = 0;
};
