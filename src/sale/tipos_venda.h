#pragma once
// The counter sale's program-wide kinds: the price mode of the look-up, the mode of a sale, the document a sale
// issues, and the stock-by-location switch.

// Sale price mode (setting InfoGeral/ModoVenda), stored as its ordinal.
enum TModoPreco : int { mvVarejo, mvAtacado, mvAtacarejo };

// How a facade sells, fixed when it is made: counter sale; orders sold on a payment plan; mobile sale.
enum class TModoVenda : int { VendaBalcao, Pedidos, Mobile };

// Document issued for a sale, stored as its ordinal.
enum TTipoEmissaoDocumento : int { dNaoFiscal, NFe, NFCe, CFe, CF };

// Stock kept per stock location (table estoque_multiplo) instead of one figure per product. Nothing in the
// program sets it; tests do.
extern bool gEstoquePorLocal;
