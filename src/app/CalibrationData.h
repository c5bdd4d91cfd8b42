#pragma once
// The point pairs of the multiview calibration page while they are edited: one list of pairs per
// camera map (an ordered left, right camera pair), the maps in the order they were made, and the
// colours of the pairs. GUI thread only.

#include <vector>

#include "ui/Ui.h"

// Point pairs one camera map may hold.
inline constexpr int QV_CALIBRATION_MAX_PAIRS = 16;
// Point pairs a camera map needs before it is saved.
inline constexpr int QV_CALIBRATION_MIN_PAIRS = 6;

// A calibrated view: the left and the right camera (channel ids) and the store's id of the pair.
class CameraMap {
public:
    CameraMap(int mapId, int leftChannelId, int rightChannelId)
        : m_nMapId(mapId), m_nLeftChannelId(leftChannelId), m_nRightChannelId(rightChannelId) {}
    int MapId() const { return m_nMapId; }
    int LeftChannelId() const { return m_nLeftChannelId; }
    int RightChannelId() const { return m_nRightChannelId; }

private:
    int m_nMapId;
    int m_nLeftChannelId;
    int m_nRightChannelId;
};

class CalibrationData {
public:
    CalibrationData() = default;
    CalibrationData(const CalibrationData &) = delete;
    CalibrationData &operator=(const CalibrationData &) = delete;

    // No maps, no points; map ids start again.
    void Clear();
    // Appends a pair to the map of (left, right), made when it is new; the pair's index.
    int AddPoint(int leftChannel, int leftX, int leftY, int rightChannel, int rightX, int rightY);
    // Replaces the pair at the index; false for an index outside the map.
    bool SetPoint(int leftChannel, int rightChannel, int index, CPoint left, CPoint right);
    // Removes the pair at the index (later pairs move up); false for an index outside the map.
    bool RemovePoint(int leftChannel, int rightChannel, int index);
    // Every pair of the map (the map stays).
    void RemoveAllPoints(int leftChannel, int rightChannel);
    // The map and its pairs; false when there is no such map.
    bool RemoveMap(const CameraMap &map);
    // The points of one camera of the map (channel is its left or its right camera), in pair order.
    std::vector<CPoint> GetCalibrationPoints(int channel, int leftChannel, int rightChannel) const;
    int GetCalibrationPointCount(int leftChannel, int rightChannel) const;
    // The colour index of the next pair: the count.
    int GetNextPointColorIndex(int leftChannel, int rightChannel) const;
    // The maps in the order they were made.
    const std::vector<CameraMap> &CameraMaps() const { return m_maps; }
    // The map of an id, or null.
    const CameraMap *GetCameraMap(int mapId) const;
    const CameraMap *FindCameraMap(int leftChannel, int rightChannel) const;

private:
    struct Pair {
        CPoint left;
        CPoint right;
    };
    int indexOf(int leftChannel, int rightChannel) const;
    std::vector<CameraMap> m_maps;
    std::vector<std::vector<Pair>> m_pairs;  // parallel to m_maps
    int m_nNextMapId = 1;
};

// The colours of the pairs: 16 distinct colours, none of them white (the flash colour).
class CalibrationColor {
public:
    static constexpr int kCount = 16;
    // The colour of a pair index (taken modulo 16).
    static COLORREF GetColorFromIndex(int index);
};

// A camera group the calibration control offers.
struct MosaicCameraGroup {
    int id;
    CString name;
};
