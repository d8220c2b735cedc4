// The SAFT-VR Mie family's description (models/family.hpp).
