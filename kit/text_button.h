// A push button with a text, that Return presses too, as Space does.
#pragma once

#include "kit/return_press.h"

#include <QPushButton>

class TextButton : public ReturnPresses<QPushButton>
{
public:
    using ReturnPresses::ReturnPresses;
};
