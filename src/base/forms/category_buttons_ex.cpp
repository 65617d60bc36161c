/*
 * Builds a scrolling column of coloured panels, each with a bold title and its buttons beneath.
 * TCategoryButtonsEx creates the panels and hands them back for the caller to fill through
 * AddItem. Both levels return null when add is false, so callers must check before using the
 * result. Qt parents own the widgets; the vectors only refer to them.
 */
#include "base/forms/category_buttons_ex.h"

#include <QAction>
#include <QLabel>
#include <QPalette>
#include <QToolButton>
#include <QVBoxLayout>

// ---- TButtonCategoryEx

TButtonCategoryEx::TButtonCategoryEx(const QString& caption, QWidget* parent)
    : QFrame(parent), fCaption(caption), fLayout(new QVBoxLayout(this)) {
  setFrameShape(QFrame::StyledPanel);
  auto* titulo = new QLabel(caption, this);
  QFont f = titulo->font();
  f.setBold(true);
  titulo->setFont(f);
  fLayout->addWidget(titulo);
}

QToolButton* TButtonCategoryEx::AddItem(const QString& caption, QAction* action, bool add) {
  if (!add) return nullptr;
  auto* botao = new QToolButton(this);
  if (action) botao->setDefaultAction(action);
  // Must follow setDefaultAction, which copies the action's own text and hint onto the button and
  // would replace the caption.
  botao->setText(caption);
  botao->setToolTip(caption);
  botao->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  botao->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  fLayout->addWidget(botao);
  fButtons.push_back(botao);
  return botao;
}

QToolButton* TButtonCategoryEx::AddItem(QAction* action, bool add) {
  return AddItem(action ? action->text() : QString(), action, add);
}

void TButtonCategoryEx::SetColor(const QColor& color) {
  fColor = color;
  // With an invalid colour the fill is switched off, so a colour left in the palette from before
  // is not painted as this panel's background.
  setAutoFillBackground(color.isValid());
  QPalette p = palette();
  if (color.isValid()) p.setColor(QPalette::Window, color);
  setPalette(p);
}

// ---- TCategoryButtonsEx

TCategoryButtonsEx::TCategoryButtonsEx(QWidget* parent) : QScrollArea(parent) {
  // Created without a parent because setWidget takes ownership; widget() returns it later as the
  // parent of each category.
  auto* conteudo = new QWidget;
  fLayout = new QVBoxLayout(conteudo);
  fLayout->addStretch();
  setWidget(conteudo);
  setWidgetResizable(true);
}

TButtonCategoryEx* TCategoryButtonsEx::AddCategoria(const QString& caption, const QColor& color, bool add) {
  if (!add) return nullptr;
  auto* categoria = new TButtonCategoryEx(caption, widget());
  // The mask drops the alpha byte, which is 0xFF in an opaque black and would otherwise make it
  // count as a colour.
  if (color.isValid() && (color.rgb() & 0xFFFFFF) > 0) categoria->SetColor(color);
  fLayout->insertWidget(fLayout->count() - 1, categoria);  // above the closing stretch
  fCategorias.push_back(categoria);
  return categoria;
}

TButtonCategoryEx* TCategoryButtonsEx::AddCategoria(const QString& caption, bool add) {
  return AddCategoria(caption, QColor(), add);
}
