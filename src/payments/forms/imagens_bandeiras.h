#pragma once
// The card-brand pictures of the program's resources: picture 1 to 9 for brands 01 to 09, picture 10 for every
// other brand.
#include <QPixmap>
#include <vector>

// The ten pictures in order (index 0 is picture 1).
const std::vector<QPixmap>& ImagensBandeiras();
// The picture number of a brand code: the code itself, 10 for codes above 98.
int NumeroImagemBandeira(int codigo);
// The picture of a number, or a null picture for a number outside 1 to 10.
QPixmap ImagemBandeira(int numero);
