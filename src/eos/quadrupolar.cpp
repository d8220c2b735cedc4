#include "eos/eos.hpp"
