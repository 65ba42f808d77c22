#include "CVmImage.h"

CVmImage::CVmImage(std::size_t size) : data_(new BYTE[size > 0 ? size : 1]()), size_(size) {}

CVmImage::~CVmImage() = default;
