#pragma once
// Where the fiscal files and the accounting export take an item's ICMS, PIS and COFINS situation codes.
enum TOrigemCSTs { cstProdutos, cstMovimentacao };
