#pragma once
// TfchCodigoBarras: the record form of one additional bar code of the product on the data module's
// zqProdutosBarras (appended or put into edit by the product form). A code exists once in the whole registry.
#include <QObject>

#include "database/forms/fch_base.h"

// Drops the punctuation that a bar-code editor never takes; letters, digits and blanks pass.
class TFiltroCodigoBarras : public QObject {
 public:
  explicit TFiltroCodigoBarras(QWidget* editor);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
};

class TfchCodigoBarras : public TfchBase {
  Q_OBJECT

 public:
  TfchCodigoBarras();

  TDBEditEx* DBEditEx3;

  void FormCreate() override;
  void BtnOkClick() override;
};
