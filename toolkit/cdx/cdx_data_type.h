// CDXDataType: how the value bytes of a binary CDX property are turned into text; each
// property of the vocabulary carries one of these codes.
#pragma once

#include <cstdint>

namespace velmor
{
    enum CDXDataType : int32_t
    {
        CDXTypeString = 0,
        CDXTypeDate = 1,
        CDXTypeInt8 = 2,
        CDXTypeInt16 = 3,
        CDXTypeUInt8 = 4,
        CDXTypeUInt16 = 5,
        CDXTypeUInt32 = 6,
        CDXTypeRepresentsProperty = 7,
        CDXTypeBooleanImplied = 8,
        CDXTypeBoolean = 9,
        CDXTypeObjectId = 10,
        CDXTypeFontTable = 11,
        CDXTypePoint2D = 12,
        CDXTypePoint3D = 13,
        CDXTypeAngle = 14,
        CDXTypeRectangle = 15,
        CDXTypeColorTable = 16,
        CDXTypeElementList = 17,
        CDXTypeFormula = 18,
        CDXTypeObjectIdArray = 19,
        CDXTypeObjectIdArrayWithCounts = 20,
        CDXTypeGenericList = 21,
        CDXTypeFloat64 = 22,
        CDXTypeInt16ListWithCounts = 23,
        CDXTypeUnformatted = 24,
        CDXTypeCoordinate = 25,
        CDXTypeCurvePoints = 26,
        CDXTypeCurvePoints3D = 27,
        CDXTypeValue = 28,
        CDXTypeFontStyle = 29
    };
}
