// The value type lives with the property-list and preferences layer it serves.
#pragma once
#include "Platform/Foundation/PropertyValue.h"
