#pragma once

int top_value();
