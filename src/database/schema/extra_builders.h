#pragma once
// The shapes that the table routines share: guarded extras, column probes, trigger installers, keys and indexes.
#include <memory>
#include <string>
#include <vector>

#include "database/schema_model.h"

// A new table with its name and version.
std::unique_ptr<TTabela> NovaTabela(const std::string& nome, int32_t versao);

// An extra whose statements run while the probe's column reads `igualdade`. Always synchronised.
std::unique_ptr<TExtras> NovoExtra(const std::string& nome, TOrdemExecucao fase, TLinhasSQL consulta,
                                   const std::string& campo, const std::string& igualdade);
// Runs at every schema run.
std::unique_ptr<TExtras> ExtraSempre(const std::string& nome, TOrdemExecucao fase = oeDepoisDasFK);
// Runs while the table holds `igualdade` rows (result column "qtde").
std::unique_ptr<TExtras> ExtraContagem(const std::string& nome, const std::string& tabela, const std::string& igualdade,
                                       TOrdemExecucao fase);

// Probe lines reading one attribute of one column from information_schema's COLUMNS, named after the attribute.
TLinhasSQL ConsultaColuna(const std::string& tabela, const std::string& coluna, const std::string& atributo);
// Runs while that attribute reads `igualdade`.
std::unique_ptr<TExtras> ExtraColuna(const std::string& tabela, const std::string& coluna, const std::string& atributo,
                                     const std::string& igualdade, TOrdemExecucao fase = oeDepoisDasFK);
// Widens a text column of an older layout, found by its exact old width.
std::unique_ptr<TExtras> ExtraAlargarTexto(const std::string& tabela, const std::string& coluna, int larguraAntiga,
                                           int larguraNova, bool naoNulo = false);

// Migration of an older layout to a surrogate key, before the tables are created: while `colunaAntiga` is part of
// the table's primary key, the statement `soltarChaves` drops the foreign keys that need that key, and
// `novaChave` (of the given SQL type) becomes the first column and the primary key. The foreign-key phase
// recreates the keys.
std::unique_ptr<TExtras> ExtraChaveSubstituta(const std::string& tabela, const std::string& colunaAntiga,
                                              const TLinhasSQL& soltarChaves, const std::string& novaChave,
                                              const std::string& tipo);

// Creation lines of the stock triggers and of the seeding triggers.
std::string CriacaoGatilhoEstoque(const std::string& gatilho, const std::string& momento, const std::string& tabela);
// Installs the trigger while none of that name exists in the database.
std::unique_ptr<TExtras> InstaladorGatilho(const std::string& gatilho, const std::string& criacao,
                                           const TLinhasSQL& corpo);
// The installer of a table's seeding after-insert trigger.
std::unique_ptr<TExtras> InstaladorGatilhoSemente(const std::string& tabela, const TSQL& corpos);
// Installers of a table's stock triggers: after insert, after update and before delete, those with a body.
void AddInstaladoresGatilhos(TTabela& tabela, const TSQL& corpos);

// The tax columns that products and tax rules share: the ICMS block (with a suffix for the entry set) and the
// PIS and COFINS blocks with their revenue natures.
void AddCamposICMS(TTabela& tabela, const std::string& sufixo);
void AddCamposPisCofins(TTabela& tabela);

TIndice& AddIndice(TTabela& tabela, const std::string& nome, const std::vector<std::string>& campos);
TChaveEstrangeira& AddChaveEstrangeira(TTabela& tabela, const std::string& nome, const std::string& campoDetalhe,
                                       const std::string& tabelaMestre, const std::string& campoMestre,
                                       TOption onDelete, TOption onUpdate);

// Stock rows that products need (built beside the stock tables): the missing total of every product and the
// missing product-location pairs.
std::unique_ptr<TExtras> ExtraLinhasEstoqueProdutos();
std::string SqlRepararEstoqueMultiplo();
