object Root: TRoot
  OnClick = Other
  object Button3: TNothing
  end
  Partner = Missing
