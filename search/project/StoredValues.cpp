/*
 * Saves the project's parameters and per-image numbers on construction, switches the project to
 * its stored values, and puts the saved ones back on destruction. The project is held by reference
 * and must outlive the object.
 */
#include "StoredValues.h"

#include "CZelFile.h"

StoredValues::StoredValues(CZelFile& project) : project_(project), param_(project.m_Param)
{
    for (int i = 0; i < project.m_Image.GetSize(); ++i) {
        images_.emplace_back(project.m_Image[i].m_Jd, project.m_Image[i].m_Position);
    }
    for (int i = 0; i < project.m_MaskImage.GetSize(); ++i) {
        masks_.emplace_back(project.m_MaskImage[i].m_SkyMedian, project.m_MaskImage[i].m_SkyStddev);
    }
    // Must come after the copies above, which would otherwise hold the stored values.
    project.TakeStoredValues();
}

StoredValues::~StoredValues()
{
    project_.m_Param = param_;
    // The list may have grown or shrunk meanwhile; only indexes present in both are restored.
    for (int i = 0; i < project_.m_Image.GetSize() && i < static_cast<int>(images_.size()); ++i) {
        project_.m_Image[i].m_Jd = images_[static_cast<size_t>(i)].first;
        project_.m_Image[i].m_Position = images_[static_cast<size_t>(i)].second;
    }
    for (int i = 0; i < project_.m_MaskImage.GetSize() && i < static_cast<int>(masks_.size()); ++i) {
        project_.m_MaskImage[i].m_SkyMedian = masks_[static_cast<size_t>(i)].first;
        project_.m_MaskImage[i].m_SkyStddev = masks_[static_cast<size_t>(i)].second;
    }
}
